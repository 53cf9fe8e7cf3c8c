// DataSource: passes a dataset's changes on to the controls and detail datasets bound to it.
#include "datasource.h"

#include "dataset.h"

namespace hostdb {

// Forwards the signals of one observed Dataset to whatever listens to this object, with an on/off
// switch between them. Setting a dataset drops the connections to the former one and makes new
// ones, whose handlers test m_enabled at the moment a signal arrives. Resets and row changes all
// arrive as dataChange with an empty field name; only fieldChanged passes a name on.
DataSource::DataSource(QObject *parent)
    : QObject(parent)
{
}

DataSource::DataSource(Dataset *dataset, QObject *parent)
    : QObject(parent)
{
    setDataset(dataset);
}

void DataSource::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataset = dataset;
    if (dataset) {
        auto whole = [this] {
            if (m_enabled)
                emit dataChange(QString());
        };
        m_links << connect(dataset, &Dataset::reset, this, whole);
        m_links << connect(dataset, &Dataset::rowChanged, this, whole);
        m_links << connect(dataset, &Dataset::rowInserted, this, whole);
        m_links << connect(dataset, &Dataset::rowRemoved, this, whole);
        m_links << connect(dataset, &Dataset::fieldChanged, this, [this](const QString &field) {
            if (m_enabled)
                emit dataChange(field);
        });
        m_links << connect(dataset, &Dataset::stateChanged, this, [this] {
            if (m_enabled)
                emit stateChange();
        });
        m_links << connect(dataset, &Dataset::currentRowChanged, this, [this](int row) {
            if (m_enabled)
                emit currentChanged(row);
        });
        // The QPointer is already null when destroyed arrives, so listeners of datasetChanged see
        // dataset() return null.
        m_links << connect(dataset, &QObject::destroyed, this, [this] {
            m_links.clear();
            emit datasetChanged();
        });
    }
    emit datasetChanged();
}

Dataset *DataSource::dataset() const
{
    return m_dataset;
}

void DataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Emitted on disabling too, past the m_enabled test, so listeners can read isEnabled() again.
    emit dataChange(QString());
}

bool DataSource::isEnabled() const
{
    return m_enabled;
}

} // namespace hostdb
