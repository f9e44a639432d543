# SQLite from the fetched amalgamation, linked statically and kept private to our binaries.
#
# The executables export their symbols (for stack traces), and libvips loads Debian's older
# libsqlite3 through openslide: if our copy exported sqlite3_* as well, the two would bind to
# each other's functions. Every declaration is therefore hidden, in sqlite3.c and in every
# file that includes sqlite3.h (through the public definition below).
#
# sqlite-vec comes as the fetched loadable extension vec0.so; it reaches SQLite only through
# the routine table handed to its entry point, so it needs none of our symbols.
if(TARGET bx_sqlite3)
  return()
endif()

set(BX_SQLITE_DIR ${BX_THIRD_PARTY}/sqlite3)
set(BX_SQLITE_VEC ${BX_THIRD_PARTY}/sqlite-vec/vec0.so)
foreach(file ${BX_SQLITE_DIR}/sqlite3.c ${BX_SQLITE_DIR}/sqlite3.h ${BX_SQLITE_VEC})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: run scripts/setup")
  endif()
endforeach()

add_library(bx_sqlite3 STATIC ${BX_SQLITE_DIR}/sqlite3.c)
set_target_properties(bx_sqlite3 PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
target_include_directories(bx_sqlite3 SYSTEM PUBLIC ${BX_SQLITE_DIR})
target_compile_definitions(bx_sqlite3
  PUBLIC
    "SQLITE_API=__attribute__((visibility(\"hidden\")))"
  PRIVATE
    SQLITE_THREADSAFE=1
    SQLITE_DQS=0
    SQLITE_DEFAULT_MEMSTATUS=0
    # New database, journal, WAL and shared-memory files are readable by their owner alone.
    SQLITE_DEFAULT_FILE_PERMISSIONS=0600
    SQLITE_LIKE_DOESNT_MATCH_BLOBS
    SQLITE_OMIT_SHARED_CACHE
    SQLITE_USE_ALLOCA
    SQLITE_ENABLE_MATH_FUNCTIONS
    # A media insert journals just over the default 64 KiB; keeping statement
    # journals in memory up to 1 MiB spares a temporary file per statement.
    SQLITE_STMTJRNL_SPILL=1048576
    # Thread-safe time conversions for the 'localtime' modifier.
    HAVE_LOCALTIME_R=1
    HAVE_GMTIME_R=1
    HAVE_FDATASYNC=1)
# Extension loading stays compiled in: automatic extensions receive its routine table.
# Loading from SQL (load_extension()) stays off, as it is by default.

# The amalgamation is third-party code: its warnings are not ours to fix.
target_compile_options(bx_sqlite3 PRIVATE -w)
target_link_libraries(bx_sqlite3 PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)

# vec0.so has no soname: linked by its file name, so that the binaries record "vec0.so" and
# find it through their run path.
get_filename_component(BX_SQLITE_VEC_DIR ${BX_SQLITE_VEC} DIRECTORY)
add_library(bx_sqlite_vec0 INTERFACE)
target_link_directories(bx_sqlite_vec0 INTERFACE ${BX_SQLITE_VEC_DIR})
target_link_libraries(bx_sqlite_vec0 INTERFACE -l:vec0.so)
target_link_options(bx_sqlite_vec0 INTERFACE "LINKER:-rpath,${BX_SQLITE_VEC_DIR}")
