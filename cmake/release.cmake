# SPDX-License-Identifier: MIT
# The release: its version must head doc/changelog, and its date is
# SOURCE_DATE_EPOCH when set, else the changelog entry's date when that
# entry is this version's, else the last commit's, so that two builds of one
# tree give the same bytes, with or without git.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^romblk \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog does not begin with version ${PROJECT_VERSION}")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
  if(NOT git_failed AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  else()
    # No git: the date of the changelog's newest entry, as Debian dates a release.
    file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog trailer REGEX "^ -- .*  " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*  " "" changelog_date "${trailer}")
    execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE changelog_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE date_failed)
    if(date_failed OR NOT changelog_time)
      message(FATAL_ERROR "no release date: set SOURCE_DATE_EPOCH, or build from git")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${changelog_time})
  endif()
endif()
string(TIMESTAMP ROMBLK_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ROMBLK_EPOCH "%s" UTC)
