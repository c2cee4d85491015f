// The test programs that show a mail view prepare its browser engine before their application
// object, as Quendal does.
#include "client/uMailPageEngine.h"

void BeforeTestApplication()
{
    PrepareMailPageEngine();
}
