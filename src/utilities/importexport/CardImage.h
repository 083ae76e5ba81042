#pragma once
// Card image files: each case as a fixed number of lines ("cards") of the
// card size. The import joins a case's cards into one record and describes
// each card as one text variable; the export cuts records into cards without
// splitting a field and reports where each variable went.

#include "utilities/importexport/ConverterCommon.h"

ConverterOutcome ImportCardImage(const ConverterRequest& request, const ConverterSettings& settings,
                                 TaskControl& control);
ConverterOutcome ExportCardImage(const ConverterRequest& request, const ConverterSettings& settings,
                                 TaskControl& control);
