// Reads produced PDF bytes back: pages, their sizes and texts, and rendered pixels.
#pragma once

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vantro::test {

class ReadPdf {
public:
    explicit ReadPdf(const QByteArray &bytes)
        : m_bytes(bytes) {
        m_buffer.setData(m_bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_document.load(&m_buffer);
        EXPECT_EQ(m_document.status(), QPdfDocument::Status::Ready) << "not a readable PDF";
    }

    int pages() const { return m_document.pageCount(); }
    QSizeF pageSize(int page) const { return m_document.pagePointSize(page); }
    // The page's text in reading order, as poppler reads it: the PDF view's own text comes out of
    // order on long pages.
    QString text(int page) {
        if (const auto known = m_texts.find(page); known != m_texts.end())
            return known->second;
        return m_texts[page] = readText(page);
    }
    // Where a text is drawn on the page, in points; empty when it is not there.
    QRectF bounds(int page, const QString &needle) {
        const qsizetype at = m_document.getAllText(page).text().indexOf(needle);
        if (at < 0)
            return {};
        return m_document.getSelectionAtIndex(page, int(at), int(needle.size())).boundingRectangle();
    }
    struct Word {
        QString text;
        QRectF box; // in points, from the page's top left
    };
    // Every word of the page with where it is drawn, as pdftotext -bbox reads them; each page is
    // read once.
    const std::vector<Word> &words(int page) {
        if (const auto known = m_words.find(page); known != m_words.end())
            return known->second;
        std::vector<Word> &found = m_words[page];
        QTemporaryFile file;
        if (!file.open() || file.write(m_bytes) != m_bytes.size() || !file.flush())
            return found;
        QProcess pdftotext;
        const QString number = QString::number(page + 1);
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-bbox"), QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                         file.fileName(), QStringLiteral("-")});
        if (!pdftotext.waitForFinished(60000))
            return found;
        static const QRegularExpression word(QStringLiteral(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
            const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
            QString text = m.captured(5);
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            found.push_back({text, QRectF(topLeft, bottomRight)});
        }
        return found;
    }
    // The first word of the page that is exactly the text; an empty box when there is none.
    QRectF wordBox(int page, const QString &text) {
        for (const Word &w : words(page))
            if (w.text == text)
                return w.box;
        return {};
    }
    QString allText() {
        QString all;
        for (int i = 0; i < pages(); ++i)
            all += text(i) + u'\n';
        return all;
    }

    // The page drawn at the given number of pixels per point.
    QImage render(int page, qreal scale) {
        const QImage drawn = m_document.render(page, (pageSize(page) * scale).toSize());
        // The page comes transparent where nothing is drawn; paper is white.
        QImage paper(drawn.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter(&paper).drawImage(0, 0, drawn);
        return paper;
    }

private:
    QString readText(int page) {
        QTemporaryFile file;
        if (!file.open() || file.write(m_bytes) != m_bytes.size() || !file.flush())
            return {};
        QProcess pdftotext;
        const QString number = QString::number(page + 1);
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), number, QStringLiteral("-l"),
                                                      number, file.fileName(), QStringLiteral("-")});
        if (!pdftotext.waitForFinished(60000))
            return {};
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
    QByteArray m_bytes;
    std::map<int, std::vector<Word>> m_words;
    std::map<int, QString> m_texts;
    QBuffer m_buffer;
    QPdfDocument m_document;
};

// The bounding box, in pixels, of the pixels of region that match.
inline QRect inkBounds(const QImage &image, const QRect &region, const std::function<bool(QRgb)> &matches) {
    QRect bounds;
    const QRect area = region.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (matches(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

inline bool isDark(QRgb pixel) {
    return qGray(pixel) < 96;
}

// A plain red image of the given size in pixels, as PNG bytes: a stand-in for a store's logo.
inline QByteArray logoPng(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps a produced document under the build folder, for the page renderings of scripts/shots-pdfs.
inline void keepSample(const QString &name, const QByteArray &bytes) {
    const QString dir = QStringLiteral(VANTRO_TEST_BUILD_DIR "/pdf-samples");
    QDir().mkpath(dir);
    QFile file(dir + u'/' + name + QStringLiteral(".pdf"));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace vantro::test
