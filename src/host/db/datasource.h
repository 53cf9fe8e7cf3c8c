#pragma once
// DataSource: binds controls (grids, data-entry panels) and detail datasets to a dataset.
// Re-emits the dataset's changes as dataChange(field) - field empty when the whole record
// or the row set changed.

#include <QObject>
#include <QPointer>

namespace hostdb {

class Dataset;

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(Dataset *dataset, QObject *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const;

    // A disabled source passes nothing on (the controls show nothing).
    void setEnabled(bool enabled);
    bool isEnabled() const;

signals:
    void datasetChanged();                         // another dataset was set
    void dataChange(const QString &field);         // a field ("" = record or rows) changed
    void stateChange();                            // browse/edit/insert changed
    void currentChanged(int row);                  // the current row moved

private:
    QPointer<Dataset> m_dataset;
    bool m_enabled = true;
    QList<QMetaObject::Connection> m_links;
};

} // namespace hostdb
