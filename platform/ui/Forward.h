/*
 * Forward declarations of the toolkit's classes and structs, so headers can name them through
 * pointers and references without their definitions; TouchSet is the ordered list of shared
 * touches that touch handlers and gesture recognizers receive.
 */
#pragma once

#include <memory>
#include <vector>

namespace ui {

class ActivityIndicatorView;
class AnimationGroup;
class AttributedString;
class Button;
class CollectionReusableView;
class CollectionView;
class CollectionViewCell;
class CollectionViewFlowLayout;
class Constraint;
class ConstraintMaker;
class Control;
class Event;
class Font;
class GestureRecognizer;
class GraphicsContext;
class Image;
class ImageView;
class Label;
class Layer;
class LayerAnimation;
class PageControl;
class PanGestureRecognizer;
class Responder;
class ScrollView;
class Slider;
class Switch;
class TableView;
class TableViewCell;
class TapGestureRecognizer;
class TextField;
class TextLayout;
class TextView;
class Touch;
class View;
class Window;
struct Color;
struct IndexPath;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

} // namespace ui
