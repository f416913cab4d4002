# vr_sdk: the provider framework (values and codecs, schema, resource data, planning, apply,
# read, import, upgrade, configure, diagnostics). Every .cc of sdk/ except the tests and the
# plugin server's files (serve*.cc, grpc_*.cc). It must not link gRPC or protobuf.
file(GLOB vr_sdk_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
list(FILTER vr_sdk_sources EXCLUDE REGEX "(_test|/serve[^/]*|/grpc_[^/]*)\\.cc$")
add_library(vr_sdk STATIC ${vr_sdk_sources})
target_include_directories(vr_sdk PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vr_sdk PUBLIC vr_base vr_json)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/testing/CMakeLists.txt)
  add_subdirectory(testing)
endif()

file(GLOB vr_sdk_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
list(FILTER vr_sdk_tests EXCLUDE REGEX "/(serve[^/]*|grpc_[^/]*)_test\\.cc$")
if(vr_sdk_tests)
  set(vr_sdk_test_libs vr_sdk)
  if(TARGET vr_sdk_testing)
    list(APPEND vr_sdk_test_libs vr_sdk_testing)
  endif()
  vr_test(NAME sdk_test SOURCES ${vr_sdk_tests} LIBS ${vr_sdk_test_libs})
endif()
