/*
 * Posting first looks for the processor window, then addresses the message by that same class and
 * caption.
 */
#include "uPelvorRtns.h"

bool FindProcessorWindow()
{
    return platform::FindWindow(ProcessorWindowClass, ProcessorWindowCaption);
}

bool PostToProcessorWindow(quint32 msg, quintptr wParam, qintptr lParam)
{
    if (!FindProcessorWindow())
        return false;
    return platform::PostMessage(ProcessorWindowClass, ProcessorWindowCaption, msg, wParam, lParam);
}
