// Helpers of the dialog tests: a private settings directory, and watchers
// that act on modal dialogs and message boxes from inside their event loops.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

// Points the settings directories (XDG_CONFIG_HOME, XDG_CONFIG_DIRS), HOME
// and WINEPREFIX at private directories; create it before anything reads
// settings (they cache the directories). The Wine prefix is empty.
class PrivateConfigHome {
  public:
    PrivateConfigHome() {
        qputenv("HOME", dir_.path().toLocal8Bit());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "WINEPREFIX"}) {
            QDir(dir_.path()).mkdir(QString::fromLatin1(name));
            qputenv(name, (dir_.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
        }
    }
    // XDG_CONFIG_HOME.
    QString path() const { return dir_.path() + QStringLiteral("/XDG_CONFIG_HOME"); }

  private:
    QTemporaryDir dir_;
};

// The selected rows of a list, top to bottom, as "0 5 29" ("-" for none).
inline QString selectedRows(const QTableWidget* list) {
    QStringList rows;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->selectionModel()->isRowSelected(row, QModelIndex())) {
            rows << QString::number(row);
        }
    }
    return rows.isEmpty() ? QStringLiteral("-") : rows.join(QLatin1Char(' '));
}

// Calls action once with the first modal dialog or popup menu of type T that
// becomes active while this object lives. The action must close it; record
// what it saw and compare after the modal run has returned.
template <typename T>
class OnModal {
  public:
    explicit OnModal(std::function<void(T*)> action) : action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { poll(); });
        timer_.start(5);
    }
    OnModal(const OnModal&) = delete;
    OnModal& operator=(const OnModal&) = delete;

    bool seen() const { return seen_; }

  private:
    void poll() {
        QWidget* active = QApplication::activePopupWidget();
        if (active == nullptr) {
            active = QApplication::activeModalWidget();
        }
        if (auto* dialog = qobject_cast<T*>(active)) {
            timer_.stop();
            seen_ = true;
            action_(dialog);
        }
    }

    std::function<void(T*)> action_;
    QTimer timer_;
    bool seen_ = false;
};

// Records the next message box and closes it with its OK button.
class MessageBoxSpy {
  public:
    MessageBoxSpy()
        : watcher_([this](QMessageBox* box) {
              caption = box->windowTitle();
              text = box->text();
              informative = box->informativeText();
              icon = box->icon();
              buttons = box->standardButtons();
              if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                  ok->click();
              } else {
                  box->reject();
              }
          }) {}

    bool seen() const { return watcher_.seen(); }

    QString caption;
    QString text;
    QString informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;

  private:
    OnModal<QMessageBox> watcher_;
};

// Clicks button, then waits until sender emits signal (the end of what the
// click started); false when it did not come within a minute.
template <typename Sender, typename Signal>
bool clickAndWait(QAbstractButton* button, const Sender* sender, Signal signal) {
    QSignalSpy spy(sender, signal);
    QTest::mouseClick(button, Qt::LeftButton);
    return !spy.isEmpty() || spy.wait(60000);
}

// A dialog of the template kind after a successful initDialog, shown and
// active; null when either failed.
template <typename Dialog, typename Argument>
std::unique_ptr<Dialog> openInitialisedDialog(Argument& argument) {
    auto dialog = std::make_unique<Dialog>(argument);
    if (!dialog->initDialog()) {
        return nullptr;
    }
    dialog->show();
    if (!QTest::qWaitForWindowActive(dialog.get())) {
        return nullptr;
    }
    return dialog;
}
