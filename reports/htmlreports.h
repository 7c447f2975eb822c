#pragma once
// The four HTML report dialogs: status by employee, by department, by status code, and the
// future calendar by employee. Each lists the things to report on, all ticked, and on "Run
// Report" writes its page into the report folder and opens it in the browser; it stays open
// for another run until "Cancel".
//
// The lists are read a few rows at a time from the event loop (two thousand employees take
// seconds on a slow file server); "Run Report" waits until the list is whole. A run reads its
// rows the same way, gathering the page in memory, and writes and opens the page once every
// row is read; closing the dialog stops it, and no page is written. A read the file server
// refuses (listreader.h) leaves the list empty and "Run Report" disabled, or writes no page (the
// one before stays); the error box says why.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "reports/htmlpage.h"

namespace tp {
class ListReader;
struct ListSource;
} // namespace tp

namespace tp::window {
class ListView;
}

namespace tp::reports {

// What the four dialogs share: the ticked list with its hidden key column, the separator
// box, the busy state of a run and the hand-off of the page.
class HtmlReportDialog : public window::DataDialog {
    Q_OBJECT
public:
    // A choice of the list: the name shown and the row's key.
    struct Choice {
        QString name;
        std::string key;
    };

    HtmlReportDialog(QWidget* owner, const window::DialogResource& resource, const QString& listName,
                     const QString& nameCaption, const QString& nameColumn, const QString& keyColumn);
    ~HtmlReportDialog() override;

    bool CBLINE() const;
    void CBLINE(bool ticked);
    window::ListView& list() const { return *list_; }
    // Whether the list is still being read (it is whole once this is false).
    bool filling() const;
    // Whether a run is reading its rows (its page is written when this turns false).
    bool running() const;

public slots:
    void BUTTON_PRINT();
    void BUTTON_CANCEL();
    void BUTTON_SELECTALL();
    void BUTTON_DESELECTALL();

protected:
    // Reads `sources`, in steps; their rows put what the list is to hold in choices(). Once all
    // are read, the choices go into the list ticked, in the program's collation of their names,
    // then `whole` adds what follows them, and "Run Report" is enabled.
    void readChoices(std::vector<ListSource> sources, std::function<void()> whole = {});
    std::vector<Choice>& choices() { return choices_; }
    void closing() override;
    // Adds a ticked item with its shown name and its key.
    void addItem(const QString& name, const std::string& key);
    // The keys of the ticked items, in list order, each once.
    std::vector<std::string> tickedKeys() const;
    // The report's file name, and the steps that gather its page from the ticked items as the
    // dialog shows them when "Run Report" is pressed: the page is whole once all are read. No
    // steps: the report has told the user why it cannot run, and no page is written.
    virtual std::string fileName() const = 0;
    virtual std::vector<ListSource> pageSources(const std::shared_ptr<HtmlPage>& page) = 0;

private:
    // "Run Report" disabled and the busy pointer while a run reads.
    void showRunning(bool on);

    window::ListView* list_;
    QString nameColumn_;
    QString keyColumn_;
    std::unique_ptr<ListReader> reader_;
    std::unique_ptr<ListReader> runner_;
    std::vector<Choice> choices_;
};

class RPTSTATUSBYEMPLOYEE : public HtmlReportDialog {
    Q_OBJECT
public:
    explicit RPTSTATUSBYEMPLOYEE(QWidget* owner);

protected:
    std::string fileName() const override { return "statemp.htm"; }
    std::vector<ListSource> pageSources(const std::shared_ptr<HtmlPage>& page) override;
};

class RPTSTATUSBYGROUP : public HtmlReportDialog {
    Q_OBJECT
public:
    explicit RPTSTATUSBYGROUP(QWidget* owner);

protected:
    std::string fileName() const override { return "statgrp.htm"; }
    std::vector<ListSource> pageSources(const std::shared_ptr<HtmlPage>& page) override;
};

class RPTSTATUSBYSTATUSCODE : public HtmlReportDialog {
    Q_OBJECT
public:
    explicit RPTSTATUSBYSTATUSCODE(QWidget* owner);

protected:
    std::string fileName() const override { return "statcode.htm"; }
    std::vector<ListSource> pageSources(const std::shared_ptr<HtmlPage>& page) override;
};

class RPTFUTURECALENDARBYEMPLOYEE : public HtmlReportDialog {
    Q_OBJECT
public:
    explicit RPTFUTURECALENDARBYEMPLOYEE(QWidget* owner);

protected:
    std::string fileName() const override { return "futuremp.htm"; }
    std::vector<ListSource> pageSources(const std::shared_ptr<HtmlPage>& page) override;
};

} // namespace tp::reports
