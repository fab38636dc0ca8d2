// The round picture panel of the supplier editor (250 across): a progress indicator while the
// picture is being picked or sent; the picture with an "Edit" strip at the bottom; or, without
// one, an image icon, "Add Image" and "Click to browse or drag to upload". A tap asks for a pick.
#pragma once

#include <QAbstractButton>
#include <QImage>

namespace vantro {

class VBusyIndicator;

class SupplierImagePanel : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 250;

    explicit SupplierImagePanel(QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Shows the picture ("Edit" strip) or, for a null picture with hasPicture, an empty circle with
    // the strip while the picture is still on its way.
    void setPicture(const QImage &picture, bool hasPicture);
    bool showsPlaceholder() const { return !m_hasPicture; }

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_busy = false;
    bool m_hasPicture = false;
    QImage m_picture;
    VBusyIndicator *m_indicator = nullptr;
};

} // namespace vantro
