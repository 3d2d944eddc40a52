#include "engine/items/Item.h"
// #include "engine/server/EngineServer.h" once ended the run from here.

#include "engine/run/RunControl.h"

/* A comment naming #include "engine/run/RunControlled.h" is no include. */
