// The core every library module includes: Windows, the root object, assertions and the
// log, error codes and tracked memory.
#ifndef ZYLCORE_H
#define ZYLCORE_H

#include "zylwin.h"
#include "cxobject.h"
#include "zyldebug.h"
#include "cxerror.h"
#include "zylmem.h"

#endif
