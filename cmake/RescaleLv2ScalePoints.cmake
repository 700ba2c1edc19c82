# Run after JUCE's helper has written the LV2 bundle's description:
#   cmake -DVARNOCK_LV2_BUNDLE=<folder of Varnock.lv2> -P RescaleLv2ScalePoints.cmake
# The rewriting itself lives in Lv2Description.cmake.

cmake_minimum_required(VERSION 3.22)

if(NOT VARNOCK_LV2_BUNDLE OR NOT IS_DIRECTORY "${VARNOCK_LV2_BUNDLE}")
    message(FATAL_ERROR "Set VARNOCK_LV2_BUNDLE to the LV2 bundle's folder (given: '${VARNOCK_LV2_BUNDLE}')")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/Lv2Description.cmake")
varnock_lv2_rescale_scale_points("${VARNOCK_LV2_BUNDLE}")
