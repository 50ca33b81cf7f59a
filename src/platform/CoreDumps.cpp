/*
 * Clears the calling process's dumpable flag with a single prctl call.
 */
#include "platform/CoreDumps.h"

#include <sys/prctl.h>

void KeepOutOfCoreDumps()
{
    ::prctl(PR_SET_DUMPABLE, 0);
}
