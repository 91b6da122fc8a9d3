# SPDX-License-Identifier: MIT
# The release: its version must head debian/changelog, and its date is
# SOURCE_DATE_EPOCH when set, else that entry's date, as Debian dates a
# release; an entry still UNRELEASED takes the last commit's date where git
# can tell it. Two builds of one tree give the same bytes, with or without git.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^romblk \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog does not begin with version ${PROJECT_VERSION}")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND changelog_head MATCHES " UNRELEASED;")
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  if(NOT git_failed AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog trailer REGEX "^ -- .*  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*  " "" changelog_date "${trailer}")
  execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE changelog_time
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE date_failed)
  if(date_failed OR NOT changelog_time)
    message(FATAL_ERROR "no release date in debian/changelog: set SOURCE_DATE_EPOCH")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${changelog_time})
endif()
string(TIMESTAMP ROMBLK_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ROMBLK_EPOCH "%s" UTC)
