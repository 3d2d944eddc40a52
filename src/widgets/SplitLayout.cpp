#include "widgets/SplitLayout.h"

#include <algorithm>
#include <cmath>

namespace vorn::widgets {

namespace {

constexpr int kAttempts = 3;
constexpr int kAttemptsKeepingAPane = 6; // the last three without the excepted pane

struct Working {
    SplitPaneRecord* record;
    int index;
    bool constrained = false;
};

bool isOpen(const Working& pane) { return pane.record->dimension > 0.0f; }

double share(const Working& pane) { return pane.record->dimension + pane.record->fraction; }

void constrain(Working& pane, float dimension, double& remaining) {
    pane.constrained = true;
    pane.record->fraction = 0.0;
    pane.record->dimension = dimension;
    remaining -= dimension;
}

// Scales the open panes to the available space, pass after pass while limits constrain some of
// them; answers the total of the shares it ends with.
double scale(std::vector<Working>& panes, double currentTotal, float available, int excepted) {
    double remaining = available;
    double divisor = currentTotal;
    double effective = 0.0;
    for (bool again = true; again;) {
        const double ratio = remaining / divisor;
        double unconstrainedSum = 0.0;
        bool constrainedAny = false;
        effective = 0.0;
        for (Working& pane : panes) {
            if (!isOpen(pane)) continue;
            SplitPaneRecord& r = *pane.record;
            if (!pane.constrained) {
                const double proposal = share(pane) * ratio;
                const bool constrains = r.animating || pane.index == excepted ||
                                        r.minDimension > proposal || proposal > r.maxDimension;
                if (r.animating || pane.index == excepted) {
                    constrain(pane, r.dimension, remaining);
                } else if (r.minDimension > proposal) {
                    constrain(pane, r.minDimension, remaining);
                } else if (proposal > r.maxDimension) {
                    constrain(pane, r.maxDimension, remaining);
                } else {
                    double rest = std::fmod(proposal, 1.0);
                    double whole = proposal - rest;
                    if (rest > 0.5) {
                        whole += 1.0;
                        rest -= 1.0;
                    }
                    r.dimension = static_cast<float>(whole);
                    r.fraction = rest;
                    unconstrainedSum += whole;
                }
                constrainedAny = constrainedAny || constrains;
            }
            effective += share(pane);
        }
        again = constrainedAny && unconstrainedSum > 0.0;
        divisor = unconstrainedSum;
    }
    return effective;
}

// Collapses constrained panes in order until the rest fits, never the excepted or an animating
// pane, and never the last of the room.
void collapseToFit(std::vector<Working>& panes, double effective, float available, int excepted) {
    for (Working& pane : panes) {
        SplitPaneRecord& r = *pane.record;
        if (!pane.constrained || pane.index == excepted || r.animating || !r.canCollapse ||
            !isOpen(pane))
            continue;
        const double left = effective - share(pane);
        if (left < 1.0) return;
        r.dimension = 0.0f;
        r.fraction = 0.0;
        effective = left;
        if (effective - available < 1.0) return;
    }
}

// Opens collapsed panes at their minimum, in order, until the room is filled.
void openToFill(std::vector<Working>& panes, double effective, float available) {
    for (Working& pane : panes) {
        SplitPaneRecord& r = *pane.record;
        if (isOpen(pane)) continue;
        r.dimension = r.minDimension;
        r.fraction = 0.0;
        effective += r.minDimension;
        if (effective - available > -1.0) return;
    }
}

// The whole pixels left over, or wanting, after the sizes are placed: a surplus goes to the last
// open pane, a lack is taken from the open panes from the last one back, none below 0.
void settleRemainder(std::vector<Working>& panes, double remainder) {
    if (remainder > 0.0) {
        for (auto it = panes.rbegin(); it != panes.rend(); ++it) {
            if (!isOpen(*it)) continue;
            it->record->dimension += static_cast<float>(remainder);
            it->record->fraction -= remainder;
            return;
        }
        return;
    }
    double wanting = -remainder;
    for (auto it = panes.rbegin(); it != panes.rend() && wanting > 0.0; ++it) {
        if (!isOpen(*it)) continue;
        const double taken = std::min<double>(it->record->dimension, wanting);
        it->record->dimension -= static_cast<float>(taken);
        it->record->fraction = it->record->dimension > 0.0f ? it->record->fraction + taken : 0.0;
        wanting -= taken;
    }
}

// Where the last pane ends when the panes and dividers follow one another.
double extent(const std::vector<Working>& panes, float thickness) {
    double end = thickness * static_cast<double>(panes.size() - 1);
    for (const Working& pane : panes)
        end += std::max(pane.record->dimension, 0.0f);
    return end;
}

// Places the visible panes one after the other with a divider between each two, none beyond the
// bounds.
void place(std::vector<Working>& panes, SplitLayoutResult& result, float thickness,
           float bounds) {
    result.dividerOrigins.clear();
    double origin = 0.0;
    for (size_t k = 0; k < panes.size(); ++k) {
        SplitPaneRecord& r = *panes[k].record;
        r.dimension = std::max(r.dimension, 0.0f);
        const double start = std::min<double>(origin, bounds);
        result.origins[panes[k].index] = static_cast<float>(start);
        r.dimension = static_cast<float>(std::min<double>(r.dimension, bounds - start));
        origin += r.dimension;
        if (k + 1 < panes.size()) {
            result.dividerOrigins.push_back(static_cast<float>(std::min<double>(origin, bounds)));
            origin += thickness;
        }
    }
}

} // namespace

SplitLayoutResult layOutSplitPanes(std::vector<SplitPaneRecord> records, float boundsDimension,
                                   const SplitLayoutOptions& options) {
    SplitLayoutResult result;
    result.panes = std::move(records);
    result.origins.assign(result.panes.size(), 0.0f);
    result.boundsDimension = boundsDimension;

    std::vector<Working> panes;
    for (size_t i = 0; i < result.panes.size(); ++i)
        if (!result.panes[i].hidden) panes.push_back({&result.panes[i], static_cast<int>(i)});
    if (panes.empty()) return result;
    const float dividers = options.dividerThickness * static_cast<float>(panes.size() - 1);
    float available = boundsDimension - dividers;

    const int attempts = options.excepted >= 0 ? kAttemptsKeepingAPane : kAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int excepted = attempt < kAttempts ? options.excepted : -1;
        double current = 0.0;
        Working* chosen = nullptr; // the collapsed pane with the smallest minimum
        bool anyOpen = false;
        for (Working& pane : panes) {
            pane.constrained = false;
            if (isOpen(pane)) {
                anyOpen = true;
                current += options.inScrollView ? pane.record->dimension : share(pane);
            } else if (!chosen || pane.record->minDimension < chosen->record->minDimension) {
                chosen = &pane;
            }
        }
        if (!chosen) chosen = &panes.front();
        if (!anyOpen) {
            chosen->record->dimension = chosen->record->minDimension;
            chosen->record->fraction = 0.0;
            current += chosen->record->minDimension;
        }
        if (options.inScrollView) {
            // The split view takes the size of its panes, dividers included, so that they fit.
            result.boundsDimension = static_cast<float>(current) + dividers;
            available = static_cast<float>(current);
            break;
        }
        if (current < 1.0) {
            chosen->record->dimension = available;
            chosen->record->fraction = 0.0;
            current = available;
        }
        const double effective = scale(panes, current, available, excepted);
        const double excess = effective - available;
        if (excess > -1.0 && excess < 1.0) break;
        if (excess >= 1.0)
            collapseToFit(panes, effective, available, excepted);
        else
            openToFill(panes, effective, available);
    }

    for (Working& pane : panes)
        if (options.clearFractions && isOpen(pane)) pane.record->fraction = 0.0;
    const float bounds = result.boundsDimension;
    const double end = extent(panes, options.dividerThickness);
    if (end != bounds) settleRemainder(panes, bounds - end);
    place(panes, result, options.dividerThickness, bounds);
    result.available = std::max(available, 1.0f);
    return result;
}

} // namespace vorn::widgets
