// The company and location pickers of the sign-in flow, shown as dialogs (DialogLayer). Each lists
// the live, undeleted records of its box by lower-cased name and marks the tapped one as the one
// in use, saving the marks at once. The company picker's "Continue" opens the location picker; the
// location picker's "Continue" finishes the sign-in and moves on to onboarding or loading.
#pragma once

#include "sync/retrieval_utility.h"

#include <QFrame>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace vantro {

struct ScreenContext;
struct Company;
struct Site;

// The rows to show, in order: live (1), not deleted, by name lower-cased (a missing name is "").
std::vector<std::shared_ptr<Company>> listedCompanies(const std::vector<std::shared_ptr<Company>> &all);
std::vector<std::shared_ptr<Site>> listedSites(const std::vector<std::shared_ptr<Site>> &all);

class CompanySelectionScreen : public QFrame {
    Q_OBJECT
public:
    // The context must outlive the picker.
    explicit CompanySelectionScreen(const ScreenContext &context, QWidget *parent = nullptr);

private:
    void rebuild();
    void mark(const std::shared_ptr<Company> &company);
    void continueOn();

    const ScreenContext &m_context;
    QVBoxLayout *m_rows = nullptr;
};

class SiteSelectionScreen : public QFrame {
    Q_OBJECT
public:
    explicit SiteSelectionScreen(const ScreenContext &context, QWidget *parent = nullptr);
    bool isBusy() const { return m_busy; }

private:
    void rebuild();
    void mark(const std::shared_ptr<Site> &site);
    QCoro::Task<> continueOn();
    void setBusy(bool busy);

    const ScreenContext &m_context;
    RetrievalUtility m_retrieval;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_continue = nullptr;
    QWidget *m_progress = nullptr;
    bool m_busy = false;
};

} // namespace vantro
