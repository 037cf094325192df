# The download host check of the build settings, case by case (cmake -P).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DownloadHost.cmake)

# host | release | expected problem ("" for accepted; otherwise a part of the text)
set(cases
  "downloads.mivora.in|OFF|"
  "downloads.mivora.in|ON|"
  "downloads.mivora.in:8443|ON|"
  "DOWNLOADS.Mivora.IN|ON|"
  "203.0.113.7|ON|"
  "[2001:db8::7]:443|ON|"
  "127.0.0.1:8470|OFF|"
  "localhost|OFF|"
  "127.0.0.1:8470|ON|loopback"
  "127.8.9.10|ON|loopback"
  "localhost|ON|loopback"
  "LocalHost:80|ON|loopback"
  "app.localhost|ON|loopback"
  "0.0.0.0|ON|loopback"
  "[::1]|ON|loopback"
  "[0:0:0:0:0:0:0:1]:8443|ON|loopback"
  "[::]|ON|loopback"
  "[::ffff:127.0.0.1]|ON|loopback"
  "http://downloads.mivora.in|ON|plain http"
  "http://downloads.mivora.in|OFF|plain http"
  "HTTP://127.0.0.1|ON|plain http"
  "https://downloads.mivora.in|ON|without a scheme"
  "ftp://downloads.mivora.in|OFF|without a scheme"
  "downloads.mivora.in/win|ON|not a host"
  "user@downloads.mivora.in|ON|not a host"
  "downloads.mivora.in:0|ON|port"
  "downloads.mivora.in:70000|ON|port"
  "127.1|ON|not a host name"
  "2130706433|ON|not a host name"
  "300.1.1.1|ON|IPv4"
  "-bad-.in|ON|not a host name"
  "|ON|not a host"
  "a b.in|ON|not a host"
  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.in|ON|not a host name"
  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.in|ON|"
)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(LENGTH parts count)
  list(GET parts 0 host)
  list(GET parts 1 release)
  set(expected "")
  if(count GREATER 2)
    list(GET parts 2 expected)
  endif()
  mivora_check_download_host("${host}" ${release} problem)
  if(expected STREQUAL "")
    set(ok OFF)
    if(problem STREQUAL "")
      set(ok ON)
    endif()
  else()
    string(FIND "${problem}" "${expected}" at)
    set(ok OFF)
    if(at GREATER -1)
      set(ok ON)
    endif()
  endif()
  if(NOT ok)
    message(SEND_ERROR "host \"${host}\" release ${release}: expected \"${expected}\", got \"${problem}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
