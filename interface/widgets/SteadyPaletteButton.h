#pragma once
// A push button on a panel whose colour changes many times a run. Each palette a widget is
// given, and each one its children inherit, is a new palette object with a cache key of its
// own, and the style keeps the pictures of a button's face under a name made of that key.
// Qt 6.4's pixmap cache keeps every such name for the life of the program, even after the
// picture is gone, so each change of colour held memory until the window closed. The button
// paints with one kept palette for each set of colours it has: it looks exactly the same and
// the style finds the picture it made for that colour before.

#include <QPalette>
#include <QPushButton>

// The kept palette with the colours of `palette`, kept from now on if there is none yet. Only
// a bounded number are kept; the oldest goes first.
const QPalette& KeptPalette(const QPalette& palette);

class SteadyPaletteButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
