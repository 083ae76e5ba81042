#pragma once
// The help window: HTML topic pages from the help folder of the program
// folder, one page per context number ("<number>.html") besides the contents
// page ("contents.html") and pages linked from it. A context number without a
// page shows the contents page. A list beside the page holds every topic by
// its title and finds topics by words of their text.

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;
class QLabel;

inline constexpr const char* kHelpContentsPage = "contents.html";

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    // The one help window, made on first use; it lives until the program ends.
    static HelpWindow* Instance();
    // Closes the help window when there is one (the main window's exit does).
    static void CloseIfOpen();

    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the topic of the context number in the help folder (or the folder
    // of a file given); the contents page when there is no such topic.
    void ShowContext(const QString& helpFolder, int contextNumber);
    void ShowContents(const QString& helpFolder);
    // Shows the window with the focus in the word box.
    void ShowSearch(const QString& helpFolder);

    // The page shown (its file path) and whether the last request found its topic.
    QString CurrentPage() const;
    bool LastTopicFound() const { return lastTopicFound_; }
    // Topics listed after filtering by the word box.
    QStringList VisibleTopics() const;
    QLineEdit* WordBox() const { return words_; }
    QListWidget* TopicList() const { return topics_; }
    QTextBrowser* Browser() const { return browser_; }

    static QString TopicFile(const QString& helpFolder, int contextNumber);

private:
    void LoadFolder(const QString& helpFolder);
    void ShowPage(const QString& path);
    void FilterTopics(const QString& words);
    void OpenTopic(QListWidgetItem* item);
    void Present();

    struct Topic {
        QString title;
        QString path;
        QString text; // lower-case plain text, for finding
    };
    QString folder_;
    QList<Topic> topicData_;
    QLineEdit* words_ = nullptr;
    QListWidget* topics_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QLabel* notice_ = nullptr;
    bool lastTopicFound_ = true;
};
