# Sources compiled on their own in a batched build: each defines a file-local
# name (a constant, a helper, a test fixture) that another source of its target
# defines too, or a macro that must come before its first Qt header
# (QTEST_QPA_MOUSE_HANDLING). Renaming one of the pair lets it join its batch again.
set(_ovrin_unity_apart
  app/assistant/claude_format.cpp
  app/journal/db/db.cpp
  app/journal/grammar/food.cpp
  app/journal/store/day_figures.cpp
  app/journal/store/store.cpp
  app/journal/transfer/import.cpp
  app/kit/accessibility.cpp
  app/kit/controls/pills.cpp
  app/kit/controls/seg.cpp
  app/kit/controls/ticks.cpp
  app/pages/food/food_view.cpp
  app/pages/food/meal_card.cpp
  app/pages/goals/goals_page.cpp
  app/pages/training/set_bubble.cpp
  app/pages/training/training_strip.cpp
  app/pages/training/training_view.cpp
  app/pages/trends/trend_done.cpp
  app/pages/trends/trend_food.cpp
  app/pages/trends/trend_training.cpp
  app/platform/libsecret_store.cpp
  app/planner/month/day_peek.cpp
  app/planner/month/month_cell.cpp
  app/planner/month/month_view.cpp
  app/planner/month/month_wide.cpp
  app/planner/outline/outline_menu.cpp
  app/planner/week/week_day_button.cpp
  app/planner/week/week_note.cpp
  app/planner/week/week_side.cpp
  app/settings/onboarding/onboarding_flow.cpp
  app/settings/onboarding/onboarding_parts.cpp
  app/settings/profile/account_details.cpp
  app/settings/profile/profile.cpp
  app/shell/main_window.cpp
  app/shell/sync_notice_card.cpp
  server/csv_import.cpp
  server/sqlite_storage.cpp
  tests/journal/db/db_test.cpp
  tests/journal/grammar/food_edits_test.cpp
  tests/journal/grammar/food_estimate_test.cpp
  tests/journal/grammar/food_rows_test.cpp
  tests/journal/grammar/food_test.cpp
  tests/journal/rows/ids_test.cpp
  tests/journal/sample/demo_test.cpp
  tests/journal/store/day_figures_test.cpp
  tests/journal/store/stats_test.cpp
  tests/journal/sync/analytics_test.cpp
  tests/journal/sync/sync_devices_test.cpp
  tests/journal/sync/sync_server_crash_test.cpp
  tests/journal/sync/sync_simulation_test.cpp
  tests/journal/sync/sync_test.cpp
  tests/journal/transfer/export_store_test.cpp
  tests/journal/transfer/import_test.cpp
  tests/journeys/focus_journey_test.cpp
  tests/journeys/journey.cpp
  tests/journeys/kept_text_journey_test.cpp
  tests/journeys/two_computers_journey_test.cpp
  tests/kit/gallery/editing_gallery.cpp
  tests/l10n/translated_test.cpp
  tests/pages/goals/goals_draft_test.cpp
  tests/pages/goals/goals_page_test.cpp
  tests/pages/training/training_week_test.cpp
  tests/pages/trends/trends_view_test.cpp
  tests/planner/outline/outline_move_test.cpp
  tests/planner/outline/outline_pointer_test.cpp
  tests/planner/outline/row_field_like_qt_test.cpp
  tests/planner/year/year_stats_test.cpp
  tests/support/service_client.cpp)

# Only folders this configuration read can carry the property: the tests'
# are not read when the tests are off.
set(_ovrin_read_dirs)
set(_ovrin_dir_queue ${CMAKE_SOURCE_DIR})
while(_ovrin_dir_queue)
  list(POP_FRONT _ovrin_dir_queue _ovrin_dir)
  list(APPEND _ovrin_read_dirs ${_ovrin_dir})
  get_property(_ovrin_subdirs DIRECTORY ${_ovrin_dir} PROPERTY SUBDIRECTORIES)
  list(APPEND _ovrin_dir_queue ${_ovrin_subdirs})
endwhile()

foreach(file ${_ovrin_unity_apart})
  # The property belongs to the folder whose CMakeLists.txt made the target:
  # the nearest one above the file.
  get_filename_component(_ovrin_owner ${CMAKE_SOURCE_DIR}/${file} DIRECTORY)
  while(NOT _ovrin_owner IN_LIST _ovrin_read_dirs AND NOT _ovrin_owner STREQUAL CMAKE_SOURCE_DIR)
    get_filename_component(_ovrin_owner ${_ovrin_owner} DIRECTORY)
  endwhile()
  if(NOT _ovrin_owner STREQUAL CMAKE_SOURCE_DIR AND EXISTS ${CMAKE_SOURCE_DIR}/${file})
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} DIRECTORY ${_ovrin_owner}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endforeach()
