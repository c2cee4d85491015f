// Finding and signalling the running mail processor's main window.
#pragma once
#include "platform/uMessageBus.h"
#include <QString>

// The processor's main window is known by this window class and caption; both never change.
inline const QString ProcessorWindowClass = QStringLiteral("TfrmMain");
inline const QString ProcessorWindowCaption = QStringLiteral("Pelvor Processor");

// Tells the processor to read its settings again.
constexpr quint32 WM_REFRESHSETTING = platform::WM_USER + 205;

// True when the processor's main window is running and listening.
bool FindProcessorWindow();

// Posts a message to the processor's main window without waiting for it to be handled. False when
// no processor window was found; the message then reaches nobody.
bool PostToProcessorWindow(quint32 msg, quintptr wParam = 0, qintptr lParam = 0);
