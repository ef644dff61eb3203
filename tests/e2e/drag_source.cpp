// The window a user drags a text from into a program's field, as from an
// editor: `drag_source TEXT REPORT`. A press on it starts a drag of the text it
// shows, which the mouse then carries and lets go. When the drag ends it writes
// "taken" or "refused" (a drop nobody took) to REPORT, and stays until it is
// ended: the program that took the drop asks it for the text after that.
#include <QApplication>
#include <QFile>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <utility>

namespace {

class DragSource : public QLabel {
 public:
  DragSource(const QString& text, QString report) : QLabel(text), report_(std::move(report)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(text());
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    QFile report(report_);
    if (report.open(QIODevice::WriteOnly)) report.write(done == Qt::CopyAction ? "taken" : "refused");
    report.close();
  }

 private:
  QString report_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  DragSource source(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
  source.setWindowTitle(QStringLiteral("drag source"));
  source.setAlignment(Qt::AlignCenter);
  source.resize(160, 60);
  source.show();
  return app.exec();
}
