# Fails when a file of the application library includes a folder its layer may not reach.
# Run by the build whenever a source changes, and by scripts/lint:
#   cmake -DAPP_DIR=<repo>/app -P cmake/check_layers.cmake
#
# The layers, lowest first. A folder may include itself and the folders listed for it; the
# composition root (startup) may include anything. A type that two layers need moves down.
cmake_minimum_required(VERSION 3.25)

set(allowed_core "")
set(allowed_model "core")
set(allowed_subscriptions "core")
set(allowed_bridge "core")
set(allowed_engine "core;model")
set(allowed_service "core;model;engine;bridge;subscriptions")
set(allowed_ui "core;model;service;subscriptions")
set(allowed_startup "core;model;engine;bridge;subscriptions;service;ui")
set(layers core model subscriptions bridge engine service ui startup)

# Below the user interface nothing includes the Quick or QML toolkit either.
set(toolkit_free core model subscriptions bridge engine service)

if(NOT APP_DIR)
  message(FATAL_ERROR "check_layers: pass -DAPP_DIR=<the app folder>")
endif()

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${APP_DIR} ${APP_DIR}/*)
set(violations "")
foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${APP_DIR}/${folder} OR folder STREQUAL "ui/qml")
    continue()
  endif()
  if(NOT folder IN_LIST layers)
    list(APPEND violations "app/${folder}/ is not in the layer table of cmake/check_layers.cmake")
    continue()
  endif()
  file(GLOB sources ${APP_DIR}/${folder}/*.h ${APP_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(RELATIVE_PATH shown ${APP_DIR}/.. ${source})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      if(line MATCHES "include[ \t]*\"([a-z_]+)/")
        set(target ${CMAKE_MATCH_1})
        if(target IN_LIST layers AND NOT target STREQUAL folder AND NOT target IN_LIST allowed_${folder})
          list(APPEND violations "${shown}: ${line}  (${folder} may not include ${target})")
        endif()
      endif()
      if(folder IN_LIST toolkit_free AND line MATCHES "include[ \t]*[<\"](QtQuick|QtQml|QQuick|QQml)")
        list(APPEND violations "${shown}: ${line}  (${folder} is below the user interface)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that cross the layers:\n  ${text}")
endif()
