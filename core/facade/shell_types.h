// The types a shell or the command line meets on the facade's operations, under the
// facade's own names: the options a core is built with, the settings and feature-flag
// objects, the observers a shell registers and what they receive. A front end includes
// this and the facade, never the shared core's headers.
#pragma once

#include "core/app/async_task_observer.h"
#include "core/app/core_options.h"
#include "core/app/feature_flags.h"
#include "core/app/media_item.h"
#include "core/app/null_observers.h"
#include "core/app/observer_hub.h"
#include "core/app/observers.h"
#include "core/app/session_seams.h"
#include "core/app/settings.h"

namespace brendolax::facade {

using CoreOptions = app::CoreOptions;
using SettingsObject = app::Settings;
using FeatureFlagsObject = app::FeatureFlags;
using app::kFeatureFlags;

using AsyncTaskObserver = app::AsyncTaskObserver;
using NilTaskObserver = app::NilTaskObserver;
using GridObserver = app::GridObserver;
using CollectionObserver = app::CollectionObserver;
using IndexObserver = app::IndexObserver;
using IndexState = app::IndexState;
using DesktopSyncObserver = app::DesktopSyncObserver;
using SessionInvalidatedObserver = app::SessionInvalidatedObserver;
using MediaItem = app::MediaItem;
using SharedMediaItem = app::SharedMediaItem;
using SyncState = app::SyncState;

}  // namespace brendolax::facade
