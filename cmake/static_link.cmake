# gRPC, protobuf and OpenSSL for the layers that use them, and the static link of the release
# binary.
#
# The libraries that use them call veltorune_link_grpc(target scope lib...) instead of
# target_link_libraries: an executable links Debian's shared libraries, unless
# veltorune_static_link(executable) marked it, in which case it links the same libraries (with
# abseil, re2, c-ares, upb, zlib and the rest) from Debian's static archives, and libcurl with
# them (vr_curl_static, http/CMakeLists.txt). Only libm and libc stay dynamic; the static link
# nearly halves the start-up time and keeps one OpenSSL in the process.
#
# Found here, at the top level, so that every folder sees the same imported targets.
find_package(Protobuf REQUIRED)
find_package(gRPC CONFIG REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)

# Links `libs` (imported shared targets such as gRPC::grpc++) to `target` for every executable
# that is not statically linked, and the static archives for those that are.
function(veltorune_link_grpc target scope)
  set(static_link "$<BOOL:$<TARGET_PROPERTY:VELTORUNE_STATIC_LINK>>")
  foreach(lib ${ARGN})
    target_link_libraries(${target} ${scope} "$<$<NOT:${static_link}>:${lib}>")
  endforeach()
  target_link_libraries(${target} ${scope} "$<${static_link}:vr_static_deps>")
  # The headers are needed to compile the library itself, whatever its consumers link.
  foreach(lib ${ARGN})
    target_include_directories(${target} SYSTEM ${scope}
                               $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

if(NOT TARGET vr_static_deps)
  # The archive list, as pkg-config gives it for a static link, without what must stay dynamic.
  execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --static --libs-only-l grpc++ protobuf openssl
                  OUTPUT_VARIABLE vr_static_libs OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE vr_static_rc)
  if(NOT vr_static_rc EQUAL 0)
    message(FATAL_ERROR "pkg-config cannot list the static libraries of grpc++ and protobuf")
  endif()
  separate_arguments(vr_static_libs UNIX_COMMAND "${vr_static_libs}")
  list(REMOVE_ITEM vr_static_libs -ldl -lpthread -pthread -latomic -lrt -lsystemd -lm)
  list(REMOVE_DUPLICATES vr_static_libs)
  add_library(vr_static_deps INTERFACE)
  # One linker argument, so that CMake keeps the group whole and in place. --exclude-libs keeps
  # the archives' symbols out of the dynamic symbol table, so that a shared library loaded
  # beside them (libcurl with its own libssl) keeps its own copy.
  list(JOIN vr_static_libs "," vr_static_group)
  target_link_libraries(vr_static_deps INTERFACE
    "-Wl,--exclude-libs,ALL,--start-group,-Bstatic,${vr_static_group},--end-group,-Bdynamic"
    -ldl -lrt -latomic Threads::Threads)
endif()

find_program(VELTORUNE_LLD ld.lld)
# lld 15 and later can pack the relative relocations of a position-independent binary (RELR, which
# glibc 2.36 reads): Debian 12's lld 14 cannot, so lld-16's is used where it is installed.
find_program(VELTORUNE_LLD_RELR ld.lld PATHS /usr/lib/llvm-16/bin NO_DEFAULT_PATH)

# Lays the functions that start-up and the protocol calls run side by side, in the order they
# first run (lld's symbol ordering, from link_order.txt, which scripts/link-order writes), where
# lld is installed and the build has no sanitizer. The release binary is linked so, and so are
# the benchmarks that time the provider's code in their own process: they time that code as the
# release binary lays it out (by the linker's default, the same calls run spread over more code
# pages, and take more processor time).
function(veltorune_ordered_link target)
  if((VELTORUNE_LLD OR VELTORUNE_LLD_RELR) AND NOT VELTORUNE_SANITIZE
     AND NOT VELTORUNE_SANITIZE_THREAD)
    if(NOT VELTORUNE_LLD)  # only lld-16's, out of the search path
      get_filename_component(lld_dir ${VELTORUNE_LLD_RELR} DIRECTORY)
      target_link_options(${target} PRIVATE -B${lld_dir})
    endif()
    set(order ${PROJECT_SOURCE_DIR}/cmake/link_order.txt)
    target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${order}"
                        "LINKER:--no-warn-symbol-ordering")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
endfunction()

# Called by the top level for the release binary. Its resident memory is mostly file pages of
# its own code, and the kernel maps those 64 KB around each address touched: so its code is
# ordered (veltorune_ordered_link), libstdc++ comes in statically so that its part is ordered
# too. The binary stays position-independent, so that its code keeps its randomised address. Its
# relative relocations (one for each pointer in its vtables and tables, 24 bytes each, all read
# by the loader at start) are packed into a bitmap where the linker can.
function(veltorune_static_link target)
  if(VELTORUNE_STATIC_DEPS AND NOT VELTORUNE_SANITIZE AND NOT VELTORUNE_SANITIZE_THREAD)
    set_target_properties(${target} PROPERTIES VELTORUNE_STATIC_LINK ON)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc "LINKER:--gc-sections")
    if(VELTORUNE_LLD_RELR)
      get_filename_component(lld_dir ${VELTORUNE_LLD_RELR} DIRECTORY)
      target_link_options(${target} PRIVATE -B${lld_dir} "LINKER:-z,pack-relative-relocs")
    endif()
    veltorune_ordered_link(${target})
  endif()
endfunction()
