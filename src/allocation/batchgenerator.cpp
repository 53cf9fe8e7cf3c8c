#include "batchgenerator.h"

#include "allocationpages.h"
#include "batchlist.h"

#include <personnel/personnellists.h>

#include <host/widgets/navigator.h>

#include <QWidget>

namespace korvex {

struct BatchGenerator::Private {
    PluginContext &ctx;
    QWidget *window = nullptr;
    AllocationPages *pages = nullptr;
    PersonnelLists *personnel = nullptr;
    BatchList *batches = nullptr;
    std::function<void(int, const QString &)> statusText;

    explicit Private(PluginContext &c) : ctx(c) {}
};

BatchGenerator::BatchGenerator(PluginContext &ctx, QWidget *window, AllocationPages *pages,
                               PersonnelLists *personnel, BatchList *batches,
                               std::function<void(int, const QString &)> statusText, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(ctx))
{
    d->window = window;
    d->pages = pages;
    d->personnel = personnel;
    d->batches = batches;
    d->statusText = std::move(statusText);
}

BatchGenerator::~BatchGenerator() = default;

void BatchGenerator::MyNavigator1DatasetEditor(tessik::NavButton) {}
bool BatchGenerator::generate() { return false; }
bool BatchGenerator::deleteBatch() { return false; }

} // namespace korvex
