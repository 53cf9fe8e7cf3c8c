#pragma once
// SidePanel (TMyScr): beside a detail grid; scrvisible(user, table) lists the fields of
// `table` the user may see, each with a tick that shows or hides the grid's column.

#include <host/tools/tessik_export.h>

#include <QWidget>
#include <memory>

namespace hostdb { class Connection; }

namespace tessik {

class Grid;

class TESSIK_EXPORT SidePanel : public QWidget {
    Q_OBJECT
public:
    explicit SidePanel(QWidget *parent = nullptr);
    ~SidePanel() override;
    void setConnection(hostdb::Connection *conn);
    void setGrid(Grid *grid);
    void scrvisible(const QString &user, const QString &table);
    QStringList fieldCaptions() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tessik
