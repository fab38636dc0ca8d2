#pragma once

namespace vantro {

class TabNavigator;

// A page that holds the tab stacks (the main navigator), so that a screen on one tab can reach
// another tab's stack without knowing the page's class.
class TabHost {
public:
    virtual ~TabHost() = default;
    // The stack in the slot of a tab; none for a tab that was never shown.
    virtual TabNavigator *tabNavigator(int index) const = 0;
};

} // namespace vantro
