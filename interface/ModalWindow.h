#pragma once
// The program's own modal windows: a new window for each opening, owned by the main window
// while it is shown and released as soon as it has closed. A closed window kept until the
// program ends would hold its controls, and the remembered lists copied into them, for the
// rest of a bench day.

#include "platform/Dialogs.h"

class TMainFrm;

template <class Window> int ShowModalWindow(platform::Dialogs& dialogs, TMainFrm& owner) {
    Window window(owner);
    return dialogs.ShowModal(window);
}
