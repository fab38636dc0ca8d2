// Pieces the dialogs and pages of the sign-in flow share: headings, muted texts, the busy circle
// of a button and the dialog a piece of content sits in.
#pragma once

#include "net/http_client.h"

#include <QString>
#include <optional>

class QFont;
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace vantro {

class DialogLayer;
class ToastPresenter;
class VButton;

namespace sign_in_parts {

// A centred heading at `pixelSize`, semi-bold.
QLabel *heading(const QString &text, int pixelSize, QWidget *parent);
// A centred, word-wrapped text in the muted colour.
QLabel *mutedText(const QString &text, QWidget *parent);
// A semi-bold line.
QLabel *strongText(const QString &text, QWidget *parent);
// The font `factor` times as large, whether it is sized in pixels or in points.
QFont enlarged(QFont font, double factor);
// A field's label, medium weight.
QLabel *fieldLabel(const QString &text, QWidget *parent);
// A dialog card `width` wide (filled with the window colour) and its column of content.
QVBoxLayout *dialogColumn(QFrame *dialog, int width);
// The cross at the dialog's top right corner that closes it; the dialog keeps it in its corner.
VButton *closeButton(QWidget *dialog);
void placeCloseButton(QWidget *dialog, QWidget *close);
// A pane with a 40 by 40 progress indicator in its middle, in place of a form's buttons.
QWidget *busyPane(QWidget *parent);
// Shows a white progress circle in place of the button's label, or the label again.
void showButtonBusy(VButton *button, bool busy);
// The layer of the dialog that shows `content`, or none.
DialogLayer *layerOf(const QWidget *content);
// A dialog card's width: `wide`, or the window's width less 30 under 700.
int cardWidth(const QWidget *window, int wide);

// The logo line at the head of the sign-in pages.
QLabel *logo(QWidget *parent);
// Posts a form body through the client wrapper; none when no answer came.
QCoro::Task<std::optional<HttpResponse>> postForm(QString path, FormFields fields, HttpHeaders headers);
// The diagonal two-colour background of the sign-in pages (its own pair in dark mode).
void paintBackground(QWidget *page);
// The error toast of a request that got no answer.
void showConnectionError(ToastPresenter &toasts, const QString &title);

} // namespace sign_in_parts
} // namespace vantro
