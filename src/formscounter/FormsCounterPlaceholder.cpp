// The placeholder is all inline; this file gives its meta-object a home.
#include "formscounter/FormsCounterPlaceholder.h"
