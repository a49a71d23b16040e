#include "Interface/InterfaceIntroduction.hpp"

namespace dlp {

// Kept byte for byte: clients compare it, and it is not generated from the method table.
// Its declarations of the two keyword Detail methods (a{sv}) and of WatermarkStrategyDetail
// (two strings) differ from the structs actually replied.
const std::string_view kInterfaceIntroduction = R"XML(<node>

  <interface name="com.tarvo.dlp.TransControlInterface">
	  <method name="ConfigPolicy">
		  <arg direction="in" type="s" name="orderNo"/>
		  <arg direction="in" type="s" name="filePath"/>
		  <arg direction="in" type="s" name="fileHash"/>
		  <arg direction="in" type="s" name="dest"/>
		  <arg direction="in" type="i" name="transferChanel"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="GetConfig">
		  <arg direction="out" type="i"/>
	  </method>

	  <method name="GetDevicesList">
		  <arg direction="in" type="i" name="transferChanel"/>
		  <arg direction="out" type="as"/>
	  </method>

	  <method name="SetConfig">
		  <arg direction="in" type="i" name="status"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="GetPrinterSwitch">
		  <arg direction="out" type="i"/>
	  </method>

	  <method name="SetPrinterSwitch">
		  <arg direction="in" type="i" name="status"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="PrinterStrategy">
		  <arg direction="in" type="s" name="keywordsId"/>
		  <arg direction="in" type="s" name="keywordsName"/>
		  <arg direction="in" type="as" name="keywords"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="PrinterStrategyDetail">
		  <arg direction="out" type="a{sv}" name="options"/>
	  </method>

	  <method name="PrinterConfirm">
		  <arg direction="in" type="i" name="auditType"/>
		  <arg direction="in" type="s" name="printId"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="GetWatermarkSwitch">
		  <arg direction="out" type="i"/>
	  </method>

	  <method name="SetWatermarkSwitch">
		  <arg direction="in" type="i" name="status"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="WatermarkStrategy">
		  <arg direction="in" type="s" name="watermarkId"/>
		  <arg direction="in" type="s" name="watermarkText"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="WatermarkStrategyDetail">
		  <arg direction="out" type="s" name="watermarkId"/>
		  <arg direction="out" type="s" name="watermarkText"/>
	  </method>

	  <method name="SetScreenRecordingSwitch">
		  <arg direction="in" type="i" name="screenRecordingSwitch"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="SetBurnSwitch">
		  <arg direction="in" type="i" name="status"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="GetBurnSwitch">
		  <arg direction="out" type="i"/>
	  </method>

	  <method name="BurnStrategy">
		  <arg direction="in" type="s" name="keywordsId"/>
		  <arg direction="in" type="s" name="keywordsName"/>
		  <arg direction="in" type="as" name="keywords"/>
		  <arg direction="out" type="s"/>
	  </method>

	  <method name="BurnStrategyDetail">
		  <arg direction="out" type="a{sv}" name="options"/>
	  </method>

	  <method name="SensitiveInformationCheck">
		  <arg direction="in" type="s" name="orderNo"/>
		  <arg direction="in" type="as" name="filePathGroup"/>
		  <arg direction="out" type="i"/>
	  </method>
  </interface>

  <interface name="org.freedesktop.DBus.Introspectable">
	  <method name="Introspect">
		  <arg name="out" direction="out" type="s"/>
	  </method>
  </interface>
</node>)XML";

}  // namespace dlp
