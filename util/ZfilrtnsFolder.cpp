// BrowseForFolder of the file routines: the "Select Directory" window.
#include "Zfilrtns.h"
#include "zSelDir.h"

bool BrowseForFolder(QString& Dir)
{
    return RunSelDirDialog(Dir);
}
