#include "telvora/stages.h"

namespace telvora {
namespace {

// The bar's share of each stage; 100 only once the transaction has succeeded.
constexpr int connectedAt = 20;
constexpr int loggedInAt = 45;
constexpr int workedAt = 95;

} // namespace

StageProgress Stages::enter(api::Status stage) {
    report_(stage);
    int from = stage == api::Status::Connecting  ? 0
               : stage == api::Status::LoggingIn ? connectedAt
                                                 : loggedInAt;
    int to = stage == api::Status::Connecting  ? connectedAt
             : stage == api::Status::LoggingIn ? loggedInAt
                                               : workedAt;
    StageProgress progress(bar_, from, to);
    progress.at(0);
    return progress;
}

} // namespace telvora
