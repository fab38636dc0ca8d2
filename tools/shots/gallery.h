// The screenshot gallery: each shot builds one widget, which the gallery renders in both themes.
// Screens add a function that appends their shots and call it from main.cpp.
#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

class QWidget;

namespace vantro {

class ToastPresenter;
class VSidebarFrame;
class WidgetToastSink;

namespace shots {

// The gallery runs every pause and animation of the kit's table at this part of its length
// (main.cpp), so that a shot waits for a slide or a settle in a quarter of the time. Not less: a
// shot that is taken before a list's refresh pause ends needs that pause to outlast its own making.
inline constexpr double kTimeScale = 0.25;

// The widths every screen of the back office is shot at: a wide desktop, a laptop, the stacked
// layouts and the compact ones; `more` adds the breakpoints of a screen's own, widest first.
inline std::vector<int> screenWidths(std::initializer_list<int> more = {}) {
    std::vector<int> widths{1440, 1280, 960, 560};
    widths.insert(widths.end(), more.begin(), more.end());
    std::sort(widths.begin(), widths.end(), std::greater<>());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    return widths;
}

// The whole main window's shots: its width, and the sidebar of the tab's home placed as it
// stands (asPlaced) or opened or folded (where that changes the content's width, at 1200, or
// where the panel lies over the content, below 1200).
inline constexpr int kShellHeight = 800; // the window's opening size is 1280x800
enum class ShotSidebar { asPlaced, open, folded };
struct ShellWidth {
    int width;
    ShotSidebar sidebar;
    const char *name; // the shot name's suffix
};
// The opening width and the wide desktop, the sidebar at 1200 open (the content 850 wide) and
// folded, the stacked layout and the compact one.
std::vector<ShellWidth> shellWidths();
// Opens or folds a home's sidebar at once (the panel's slide skipped).
void placeSidebar(VSidebarFrame &frame, ShotSidebar sidebar);

// Lets the event loop run through a pause of `ms` at the kit's length, scaled as the gallery runs,
// and on until no animation in a window is under way: animations move on the animation timer's
// ticks, which no scale shortens. Endless ones (a spinner) do not count.
void pause(int ms);

struct Shot {
    QString name;                                       // the PNG's file name, without extension
    std::function<QWidget *(ToastPresenter &)> build;   // a widget without parent; the gallery owns it
    std::function<QWidget *(QWidget *built)> capture{}; // what to photograph, when not the widget itself
};

// A titled column of rows, each row a caption and its widgets, on the page background.
QWidget *sheet(const QString &title, const std::vector<std::pair<QString, std::vector<QWidget *>>> &rows);

void addComponentShots(std::vector<Shot> &shots);
void addCustomerPaymentShots(std::vector<Shot> &shots);
void addDropdownShots(std::vector<Shot> &shots);
void addSignInShots(std::vector<Shot> &shots);
void addPaymentShots(std::vector<Shot> &shots);
void addPayoutShots(std::vector<Shot> &shots);
void addShellBarShots(std::vector<Shot> &shots);
void addSiteScreenShots(std::vector<Shot> &shots);
void addTillShots(std::vector<Shot> &shots);
void addSaleDetailShots(std::vector<Shot> &shots);
void addBasketProductShots(std::vector<Shot> &shots);
void addBrandShots(std::vector<Shot> &shots);
void addReportShots(std::vector<Shot> &shots);
void addCatalogueAxesShots(std::vector<Shot> &shots);
void addPromotionShots(std::vector<Shot> &shots);
void addSupplierShots(std::vector<Shot> &shots);
void addStockDocumentShots(std::vector<Shot> &shots);
void addStockTakeShots(std::vector<Shot> &shots);
void addCashUpShots(std::vector<Shot> &shots);
void addSalesHistoryShots(std::vector<Shot> &shots);
void addSettingsShots(std::vector<Shot> &shots);
void addSettingsRecordShots(std::vector<Shot> &shots);
void addUpdateShots(std::vector<Shot> &shots);
void addVariantShots(std::vector<Shot> &shots);
void addBarcodeShots(std::vector<Shot> &shots);
void addProductPanelShots(std::vector<Shot> &shots);
void addProductShots(std::vector<Shot> &shots);
void addHomeShots(std::vector<Shot> &shots);
void addShellListShots(std::vector<Shot> &shots);

} // namespace shots
} // namespace vantro
