// The page view interface has signals; its meta-object is made beside this file.
#include "settings/WebPageView.h"
