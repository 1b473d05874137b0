#pragma once
// Constant text tables shared by the pages and the configuration model. A position in a
// list is the value that the using page stores in a record field.
#include <array>
#include <string_view>

namespace tables {

inline constexpr std::string_view ReportExt = "htm";

inline constexpr std::array<std::string_view, 16> EquipTypeNames = {
    "Насос",       "Задвижка насоса", "Задвижка после насоса", "Задвижка",
    "ИМ",          "Регулятор",       "Вентилятор",            "Нория",
    "Транспортер", "Клапан",          "Сигнализация",          "Котел",
    "Котловая задв.до", "Котловая задв.после", "Спец.регулятор", "Горелки"};

inline constexpr std::array<std::string_view, 2> YesNoNames = {"Нет", "Да"};
inline constexpr std::array<std::string_view, 2> YesNoLowerNames = {"нет", "да"};
inline constexpr std::array<std::string_view, 3> ControlSourceNames = {"по пред.", "по уставке",
                                                                        "синхр. с рег."};
inline constexpr std::array<std::string_view, 2> DriveTypeNames = {"частотный", "насос"};
inline constexpr std::array<std::string_view, 3> ValvePositionNames = {"Откр.", "Закр.", "Невозвр."};
inline constexpr std::array<std::string_view, 5> PumpRoleNames = {"Основной", "Дополнит.", "Резерв.1",
                                                                   "Резерв.2", "Резерв.3"};
inline constexpr std::array<std::string_view, 2> ValveDriveNames = {"ЭЛДР", "Клапан"};
inline constexpr std::array<std::string_view, 4> ControllerCommandNames = {"Пуск", "Стоп", "", ""};
inline constexpr std::array<std::string_view, 3> AlarmLevelNames = {"Авар.", "Пред.", "Раб."};

}  // namespace tables
