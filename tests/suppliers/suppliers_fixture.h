// The supplier list and editor over a signed-in till's stores and the stand-in back end (which
// also takes pictures and the supplier file): stored suppliers and customers as a fetch leaves
// them, the screens on the root stack, and the controls by name.
#pragma once

#include "blocs/community_bloc.h"
#include "manage/list_frame.h"
#include "manage/manage_fixture.h"
#include "models/community.h"
#include "suppliers/supplier_editor_screen.h"
#include "suppliers/suppliers_manage_screen.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

namespace vantro::test {

// Puts records straight into the community box, shows the list or the editor on the root stack and
// lets tests reach the controls by object name. The screens report through callbacks that only
// fill selected, toggles and backs, so a test reads those after a tap. m_list ties the helpers
// together: openList sets it, while shownNames and search read through it and so need an open
// list. Records are normally stored before openList.
class SuppliersFixture : public ManageFixture {
protected:
    void SetUp() override {
        ManageFixture::SetUp();
        backend.addDeviceStoreEndpoints();
        backend.addImpexEndpoints();
    }
    void TearDown() override {
        // The refresh is waited out before the base fixture's tear-down. EXPECT is used because a
        // failed ASSERT would return here and skip that tear-down.
        if (m_list) {
            EXPECT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
        }
        ManageFixture::TearDown();
    }

    // A supplier (type "1") of company c1 as a fetch stores it: accepted, both flags set.
    std::shared_ptr<Community> storeSupplier(const QString &guid, std::optional<QString> name,
                                             const std::function<void(Community &)> &more = {}) {
        auto supplier = makeRecord<Community>([&](Community &c) {
            c.guid = guid;
            c.cguid = QStringLiteral("c1");
            c.type = QStringLiteral("1");
            c.name = name;
            c.fname = QStringLiteral("Sipho");
            c.sname = QStringLiteral("Dlamini");
            c.number = QStringLiteral("0215550100");
            c.live = QStringLiteral("1");
            c.createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            c.isSynced = true;
            c.isUploaded = true;
            // Runs last, so a test can override any default above, such as the type or a cleared
            // createdAt.
            if (more)
                more(c);
        });
        box<Community>(QStringLiteral("communityBox")).add(supplier);
        return supplier;
    }

    SuppliersManageScreen &openList(int width = 1400) {
        auto *screen = new SuppliersManageScreen(
            *context, [this](const std::shared_ptr<Community> &supplier) { selected.push_back(supplier); },
            [this] { ++toggles; });
        m_list = screen;
        return *show(screen, width);
    }
    void waitForRefresh() {
        ASSERT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
    }
    void closeList() {
        if (m_list) {
            waitForRefresh();
            // The QPointer turns null with the delete, so TearDown skips its wait and openList can
            // be called again.
            delete m_list;
        }
    }
    SupplierEditorScreen &openEditor(std::shared_ptr<Community> supplier, int width = 1400) {
        return *show(new SupplierEditorScreen(
                         *context, std::move(supplier), [] {}, [this] { ++backs; }),
                     width);
    }

    QStringList shownNames() const {
        QStringList names;
        for (const auto &supplier : m_list->shownSuppliers())
            names << supplier->name.value_or(QStringLiteral("<none>"));
        return names;
    }
    std::vector<std::shared_ptr<Community>> stored() {
        return box<Community>(QStringLiteral("communityBox")).values();
    }

    // Types the text and waits until the debounce has run the filter.
    void search(const QString &text) {
        m_list->frame().searchField()->setText(text);
        // The null name matches any object name, so this takes the first timer directly under the
        // frame. A second timer there could be picked instead.
        auto *debounce = m_list->frame().findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(debounce);
        ASSERT_TRUE(test::waitFor([&] { return !debounce->isActive(); }, 5000));
    }
    template <class W = QWidget> W *control(const char *name) const {
        // Searches the whole stack at any depth and gives null when nothing matches. Close one
        // list before opening the next, or a control of the old one may be found.
        return stack.findChild<W *>(QLatin1String(name));
    }
    void click(const char *name) {
        auto *button = control<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        button->click();
    }
    QString text(const char *name) const {
        auto *label = control<QLabel>(name);
        // A missing label gives this text, so a comparison fails readably instead of reading
        // through null.
        return label ? label->text() : QStringLiteral("<no label>");
    }
    std::vector<Toast> snackBars() const {
        std::vector<Toast> out;
        for (const Toast &toast : sink.toasts)
            if (toast.kind == Toast::Kind::SnackBar)
                out.push_back(toast);
        return out;
    }

    // One entry for each call of the list's select callback; a null entry is what the add control
    // reports.
    std::vector<std::shared_ptr<Community>> selected;
    int toggles = 0;
    int backs = 0;
    QPointer<SuppliersManageScreen> m_list;
};

} // namespace vantro::test
