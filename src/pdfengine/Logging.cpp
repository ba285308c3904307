/*
 * Info messages and above are on by default in this category.
 */
#include "pdfengine/Logging.h"

Q_LOGGING_CATEGORY(lcPdfEngine, "ferrovant.pdfengine", QtInfoMsg)
