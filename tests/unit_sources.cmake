# The sources of the unit suite: the shared test support in tests/ and the tests of each layer
# in tests/<layer>/. Included by tests/CMakeLists.txt and by the Windows builds.
file(GLOB LUMETRA_TEST_SOURCES CONFIGURE_DEPENDS
     "${CMAKE_CURRENT_LIST_DIR}/*.cpp"
     "${CMAKE_CURRENT_LIST_DIR}/world/*.cpp"
     "${CMAKE_CURRENT_LIST_DIR}/traversal/*.cpp"
     "${CMAKE_CURRENT_LIST_DIR}/lights/*.cpp"
     "${CMAKE_CURRENT_LIST_DIR}/lighting/*.cpp"
     "${CMAKE_CURRENT_LIST_DIR}/state/*.cpp"
     "${CMAKE_CURRENT_LIST_DIR}/native/*.cpp")
