/*
 * Runs the library's unit start-ups in a fixed order.
 */
#include "uLibraryStartup.h"
#include "Zexertns.h"
#include "Zothrtns.h"
#include "uAppWindow.h"
#include "zInter.h"
#include "zSharStr.h"

void InitUtilityLibrary()
{
    InitOthRtnsUnit();
    InitShareStrUnit();
    InitExertnsUnit();
    CreateApplicationWindow();
    InitInterUnit();
}
