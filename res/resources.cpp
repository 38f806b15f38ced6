// Keeps the resources of this static library in the program: call once before the first use.
#include <QtGlobal>

void zarnInitResources()
{
    Q_INIT_RESOURCE(res);
}
