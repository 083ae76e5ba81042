#include "document/ViewOffsets.h"

#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <functional>

#include "document/PageLayout.h"

namespace {

// The first position from 0 to `position` whose number (line or page, never
// falling as positions grow) equals that of `position`.
int FirstWithSameNumber(int position, const std::function<int(int)>& numberAt) {
    const int target = numberAt(position);
    int low = 0;
    int high = position;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (numberAt(middle) < target) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace

std::vector<int32_t> MeasureViewOffsets(const QTextDocument& document, const PageSetup& page,
                                        const std::vector<int>& fieldStarts, ViewOffsetBase base,
                                        double viewHeight) {
    std::vector<int32_t> offsets(fieldStarts.size(), 0);
    if (fieldStarts.empty()) return offsets;
    const PagedLayout layout(document, page);
    // The layout counts from the top of the text area; the paper starts a top margin higher.
    const double paperTop = -(page.topMargin > 0 ? page.topMargin : 1440);
    const int last = std::max(document.characterCount() - 1, 0);
    const std::function<int(int)> numberAt = [&](int position) { return layout.LineAt(position); };
    for (size_t k = 0; k < fieldStarts.size(); ++k) {
        const int position = fieldStarts[k];
        if (position < 0 || position > last) continue;
        double depth = 0;
        if (base == ViewOffsetBase::kPage) {
            depth = layout.DepthOnPage(position);
        } else {
            const double fieldTop = layout.PlaceOf(position).y();
            double baseTop = paperTop;
            if (numberAt(position) > 1) baseTop = layout.PlaceOf(FirstWithSameNumber(position, numberAt)).y();
            depth = fieldTop - baseTop;
        }
        const double offset = depth + std::max(viewHeight, 0.0) / 7.0;
        offsets[k] = static_cast<int32_t>(std::max<long>(std::lround(offset), 1));
    }
    return offsets;
}
