// The dialog that starts a stock take: a full count of every countable product, or a partial one of
// a category, a brand or both. Start checks the connection (a stock take is only begun online),
// brings the on-hand quantities up to date, makes the stock take and its lines on this till through
// the store and then hands over to onStarted. A failed Start (offline, nothing chosen, a create
// that could not be stored) keeps the dialog open with its choices.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;

namespace vantro {

class DialogLayer;
class RetrievalUtility;
class StocktakeTypeCard;
class VButton;

class StocktakeTypeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStackedBelowWidth = 700; // the two cards one above the other below this

    // onStarted runs once a stock take was made; onClose closes the dialog (back arrow, or after
    // onStarted).
    StocktakeTypeScreen(const ScreenContext &context, std::function<void()> onStarted,
                        std::function<void()> onClose, QWidget *parent = nullptr);
    ~StocktakeTypeScreen() override;

    qint64 stockTakeType() const { return m_type; }
    const std::optional<QString> &categoryGuid() const { return m_categoryGuid; }
    const std::optional<QString> &brandGuid() const { return m_brandGuid; }
    bool isLoading() const { return m_loading; }
    bool isOnline() const { return m_online; }
    // While Start runs, from the press to its last step.
    bool isStarting() const { return m_starting; }

    void toggleStocktakeType();
    // Full: always; partial: a brand or a category chosen.
    bool validateForm() const;
    // The dropdowns' choices: an empty guid is refused with a toast.
    void chooseCategory(const std::optional<QString> &guid);
    void chooseBrand(const std::optional<QString> &guid);
    QCoro::Task<> start();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void arrange();
    void setLoading(bool loading);

    ScreenContext m_context;
    std::function<void()> m_onStarted;
    std::function<void()> m_onClose;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    qint64 m_type = 0;
    std::optional<QString> m_categoryGuid;
    std::optional<QString> m_brandGuid;
    bool m_loading = false;
    bool m_online = true;
    bool m_starting = false;
    bool m_stacked = false;

    StocktakeTypeCard *m_fullCard = nullptr;
    StocktakeTypeCard *m_partialCard = nullptr;
    QWidget *m_cards = nullptr;
    QWidget *m_partialFields = nullptr;
    VButton *m_start = nullptr;
};

// Opens the dialog over the host page, sliding up from the bottom; it closes itself. The host must
// not be null.
DialogLayer *showStocktakeTypeModal(QWidget *host, const ScreenContext &context,
                                    std::function<void()> onStarted);

} // namespace vantro
