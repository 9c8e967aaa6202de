#pragma once
// The kit's 230 monochrome line icons, painted from vector primitives on a 20 × 20 grid every time
// they are shown, in the caller's colour. One byte names an icon; 230 (and above) is no icon.

#include <array>
#include <cstdint>
#include <string_view>

#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/painter.hpp"

namespace tarvel::olvan {

enum class Icon : std::uint8_t {
  Home, Search, ChevronLeft, ChevronRight, ChevronUp, ChevronDown,
  ChevronsLeft, ChevronsRight, ChevronsUpDown, ArrowLeft, ArrowRight, ArrowUp,
  ArrowDown, ArrowUpRight, ArrowDownLeft, CornerDownRight, CornerUpLeft, ExternalLink,
  MoreHorizontal, MoreVertical, Move, GripVertical, GripHorizontal, Expand,
  Collapse, Fullscreen, Restore, LogIn, LogOut, Compass,
  Grid, SidebarLeft, SidebarRight, PanelTop, PanelBottom, SplitColumns,
  SplitRows, Columns, Rows, List, ListTree, Board,
  Table, Layers, ZoomIn, ZoomOut, Crosshair, Pin,
  PinOff, AppWindow, Folder, FolderOpen, FolderPlus, File,
  FileText, FilePlus, FileCode, FileMusic, FileImage, FileArchive,
  FileCheck, Download, Upload, FileImport, FileExport, Save,
  Archive, Inbox, Clipboard, ClipboardCheck, Paperclip, Link,
  Unlink, Bookmark, Plus, Minus, Close, Undo,
  Redo, Copy, Duplicate, Trash, Pencil, Scissors,
  Eraser, Wand, Dice, Split, Join, InsertBlock,
  RemoveBlock, Filter, Sort, Refresh, AlignLeft, AlignCenter,
  AlignRight, Type, Palette, Droplet, Faders, Sliders,
  Waveform, Levels, Play, Pause, Stop, Record,
  SkipBack, SkipForward, Rewind, FastForward, Repeat, RepeatSingle,
  Shuffle, Music, VolumeHigh, VolumeLow, VolumeMute, Mic,
  MicOff, Headphones, Speaker, Piano, Metronome, CornerArrowPlus,
  TuningFork, MidiPort, Cable, Video, Camera, Check,
  Info, Warning, Alert, Eye, EyeOff, Lock,
  Unlock, CheckCircle, XCircle, HelpCircle, MinusCircle, PlusCircle,
  Ban, Shield, ShieldCheck, ShieldAlert, Key, Fingerprint,
  BadgeCheck, Loader, Hourglass, Command, Terminal, Code,
  Braces, Brackets, Beetle, Chip, MemoryModule, HardDrive,
  Database, Server, Usb, Plug, PatchCable, Wifi,
  WifiOff, Broadcast, Network, GitBranch, GitCommit, GitMerge,
  Bits, QrCode, Webhook, Activity, TrendingUp, TrendingDown,
  BarChart, LineChart, PieChart, Gauge, Percent, Dollar,
  Coins, CreditCard, Receipt, Wallet, Calculator, Scale,
  Briefcase, Package, ShoppingBag, Settings, Globe, Clock,
  Timer, Calendar, Sun, Moon, Monitor, Laptop,
  Phone, Keyboard, Printer, Cloud, CloudUpload, CloudDownload,
  Zap, Power, Battery, Bell, BellOff, Tag,
  Hash, SparkleAdd, Star, Heart, User, Users,
  UserPlus, Mail, Send, Message, Flag, Award,
  Flame, Lightbulb,
  None = 230,
};

inline constexpr int icon_count = 230;

// The enumerator name of an icon ("Home", "Search", ...); empty for None and above.
std::string_view icon_name(Icon icon);

// Paints an icon into the square centred in `rect`, in `color`; nothing for None or a rectangle
// without a positive, finite extent.
void draw_icon(Icon icon, ui::Painter& painter, ui::Rect rect, ui::Color32 color);

}  // namespace tarvel::olvan
