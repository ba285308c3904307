#include "viewer/ScriptDisplayObject.h"
