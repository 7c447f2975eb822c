#pragma once
// The engine's preview window: the pages as they will print, one page at a time, with
// Previous and Next, zoom, Print and Close. A page is painted when it is shown, so that a
// report of thousands of pages opens at once and holds one page image. It opens with the
// page's width filling the window, and keeps it so as the window is resized until the user
// zooms. It takes a page's shape and a good part of the screen, never more than the screen
// holds; a job shows it over the window the job was asked from. Not modal: the other windows,
// and the jobs of other reports, go on while it is shown. Tests find its buttons and its page
// view by name.
#include <QDialog>
#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QPrinter;
class QScrollArea;

namespace tp::report {

class PagedReport;

// One page of the report, drawn at the zoom the preview asks for.
class PageView : public QWidget {
    Q_OBJECT
public:
    PageView(const PagedReport& pages, QPrinter& printer, QWidget* parent);
    int page() const { return page_; }
    void setPage(int page);
    // Pixels of the screen per pixel of the printer.
    double scale() const { return scale_; }
    void setScale(double scale);
    // The scale at which a page's width, or the whole page, fills `area`.
    double widthScale(const QSize& area) const;
    double pageScale(const QSize& area) const;
    QSize sizeHint() const override;
    // The current page as painted, for tests and screenshots.
    QImage image();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    const PagedReport& pages_;
    int resolution_;
    QRectF paper_; // the whole sheet, device pixels
    QRectF paint_; // the printable area on it
    int page_ = 1;
    double scale_ = 0.1;
    QImage image_; // the page at the current scale; null when it must be painted again
};

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // `print` runs the print job of the pages; it gets the preview as the owner of its
    // boxes.
    ReportPreview(QWidget* owner, const PagedReport& pages, QPrinter& printer, const QString& caption,
                  std::function<void(QWidget*)> print);

    PageView* pages() const { return view_; }
    void showPage(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void zoom(double factor);
    void fit(bool wholePage);
    void updateLabel();

    const PagedReport& report_;
    PageView* view_;
    QScrollArea* scroll_;
    QLabel* label_;
    std::function<void(QWidget*)> print_;
    int fitMode_ = 1; // 0: the zoom the user chose, 1: the page's width, 2: the whole page
};

} // namespace tp::report
