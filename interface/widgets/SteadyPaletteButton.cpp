#include "interface/widgets/SteadyPaletteButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <deque>

namespace {

// Far more than the colours of a panel (the fade's steps and a few more), so that the kept
// palette of a colour is still there when the colour comes again.
constexpr size_t MaxKept = 256;

} // namespace

const QPalette& KeptPalette(const QPalette& palette) {
    static std::deque<QPalette> kept;
    for (const QPalette& candidate : kept)
        if (candidate == palette) return candidate;
    if (kept.size() == MaxKept) kept.pop_front();
    kept.push_back(palette);
    return kept.back();
}

void SteadyPaletteButton::paintEvent(QPaintEvent*) {
    // What QPushButton paints, with the kept palette in place of the widget's own.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The colour group follows the button's state, not the colours.
    const QPalette::ColorGroup group = option.palette.currentColorGroup();
    option.palette = KeptPalette(option.palette);
    option.palette.setCurrentColorGroup(group);
    painter.drawControl(QStyle::CE_PushButton, option);
}
