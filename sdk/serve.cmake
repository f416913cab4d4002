# vr_sdk_serve: the plugin server (cookie, AutoMTLS, listener, handshake, the gRPC services).
# Its sources are sdk/serve*.cc and sdk/grpc_*.cc; its tests sdk/serve*_test.cc and
# sdk/grpc_*_test.cc, in the program sdk_serve_test.
file(GLOB vr_sdk_serve_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/serve*.cc
     ${CMAKE_CURRENT_SOURCE_DIR}/grpc_*.cc)
set(vr_sdk_serve_tests ${vr_sdk_serve_sources})
list(FILTER vr_sdk_serve_sources EXCLUDE REGEX "_test\\.cc$")
list(FILTER vr_sdk_serve_tests INCLUDE REGEX "_test\\.cc$")
add_library(vr_sdk_serve STATIC ${vr_sdk_serve_sources})
target_include_directories(vr_sdk_serve PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vr_sdk_serve PUBLIC vr_sdk vr_proto)
veltorune_link_grpc(vr_sdk_serve PUBLIC gRPC::grpc++ OpenSSL::SSL OpenSSL::Crypto)
if(vr_sdk_serve_tests)
  vr_test(NAME sdk_serve_test SOURCES ${vr_sdk_serve_tests} LIBS vr_sdk_serve)
endif()
